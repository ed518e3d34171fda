# Run by the build: makes dist/zol/ a complete program folder when it holds no complete archive
# yet. zolctl init builds the installation beside it and moves it in, so an interrupted build
# leaves either no archive or a whole one; it also completes a folder that an interrupted run
# left, and never touches an archive that holds data.
file(GLOB tables "${DIST_DIR}/dati/*.DAT")
list(LENGTH tables count)
if(count LESS 10)
    execute_process(COMMAND "${ZOLCTL}" init "${DIST_DIR}" RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        if(count EQUAL 0)
            message(FATAL_ERROR "zolctl init ${DIST_DIR} failed")
        endif()
        message(WARNING "${DIST_DIR}/dati holds ${count} of the ten tables and was left as it is")
    endif()
endif()
