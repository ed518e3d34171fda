# The layers and the seam, checked on the sources under SOURCE_DIR (the src folder):
# - message boxes, input boxes, file choosers and progress dialogs (QMessageBox, QInputDialog,
#   QFileDialog, QProgressDialog: static calls and instances alike) appear only in the seam's
#   own Qt side, interaction/forms/QtInteraction;
# - a core file (any file outside a forms/ folder, the shared forms/ folder and app/) includes
#   nothing from app/ and nothing from a forms/ folder.
file(GLOB_RECURSE sources ${SOURCE_DIR}/*.cpp ${SOURCE_DIR}/*.h)
set(offenders "")
foreach(f ${sources})
    file(RELATIVE_PATH rel ${SOURCE_DIR} ${f})
    if(NOT rel MATCHES "^interaction/forms/QtInteraction\\.(cpp|h)$")
        file(STRINGS ${f} hits REGEX "(^|[^A-Za-z0-9_])(QMessageBox|QInputDialog|QFileDialog|QProgressDialog)([^A-Za-z0-9_]|$)")
        if(hits)
            list(APPEND offenders "${rel}: a dialog outside the interaction seam: ${hits}")
        endif()
    endif()
    if(NOT rel MATCHES "(^|/)forms/" AND NOT rel MATCHES "^app/")
        file(STRINGS ${f} hits REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](app/|([^\">]*/)?forms/)")
        if(hits)
            list(APPEND offenders "${rel}: a core file includes a form: ${hits}")
        endif()
    endif()
endforeach()
if(offenders)
    string(REPLACE ";" "\n" text "${offenders}")
    message(FATAL_ERROR "Layers or seam broken:\n${text}")
endif()
message(STATUS "Layers and seam respected in ${SOURCE_DIR}")
