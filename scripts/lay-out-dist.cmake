# Run by the build on its program folder (PROGRAM_DIR, where the executable is built):
# - the first time, and whenever dati/ holds fewer than the ten tables, lays out a new installation with
#   zolctl init (ZOLCTL); a ZOL.INI already there is kept as it was;
# - at every build, refreshes the program's own files listed in FILES_LIST ("source|path in
#   the program folder" per line): the report templates and the documents.
# dati/ and ZOL.INI of an existing program folder are never touched.
file(GLOB tables "${PROGRAM_DIR}/dati/*.DAT" "${PROGRAM_DIR}/dati/*.dat")
list(LENGTH tables count)
if(count LESS 10)
    set(ini "${PROGRAM_DIR}/ZOL.INI")
    set(kept "${PROGRAM_DIR}/ZOL.INI.kept-by-build")
    if(EXISTS "${ini}")
        file(RENAME "${ini}" "${kept}")
    endif()
    execute_process(COMMAND "${ZOLCTL}" init "${PROGRAM_DIR}" RESULT_VARIABLE rc)
    if(EXISTS "${kept}")
        file(RENAME "${kept}" "${ini}")
    endif()
    if(NOT rc EQUAL 0)
        if(count EQUAL 0)
            message(FATAL_ERROR "zolctl init ${PROGRAM_DIR} failed")
        endif()
        message(WARNING "${PROGRAM_DIR}/dati holds ${count} of the ten tables and was left as it is")
    endif()
endif()
file(STRINGS "${FILES_LIST}" entries)
foreach(entry ${entries})
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 source)
    list(GET parts 1 relative)
    get_filename_component(dir "${PROGRAM_DIR}/${relative}" DIRECTORY)
    file(MAKE_DIRECTORY "${dir}")
    file(COPY_FILE "${source}" "${PROGRAM_DIR}/${relative}" ONLY_IF_DIFFERENT)
endforeach()
