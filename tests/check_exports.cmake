# Fails unless the module's dynamic symbol table holds exactly its entry points (and the
# linker's own section markers). Run with -DNM=<nm> -DMODULE=<libtextItem.so>; with
# -DALLOW_WEAK=ON weak definitions are passed over: the sanitizer build leaves a few copies of
# standard-library templates and Qt type information there, none of them the module's own.
set(expected
    get_kx_mvedit_object_item
    get_kx_mvedit_timeline_item
    get_kx_mvedit_resource_item
    qInitResources_images
    qCleanupResources_images
    _Z21qInitResources_imagesv
    _Z24qCleanupResources_imagesv)
set(linker __bss_start _edata _end _init _fini)

execute_process(COMMAND ${NM} -D --defined-only ${MODULE}
    OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${MODULE}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(found)
foreach(line IN LISTS lines)
    if(line MATCHES "^[0-9a-fA-F]* *([A-Za-z]) (.+)$")
        set(kind "${CMAKE_MATCH_1}")
        set(name "${CMAKE_MATCH_2}")
        if(NOT (ALLOW_WEAK AND kind MATCHES "^[WwVv]$"))
            list(APPEND found "${name}")
        endif()
    endif()
endforeach()

set(extra ${found})
list(REMOVE_ITEM extra ${expected} ${linker})
set(missing ${expected})
list(REMOVE_ITEM missing ${found})
if(extra OR missing)
    message(FATAL_ERROR "Exported but not an entry point: ${extra}\nEntry points missing: ${missing}")
endif()
message(STATUS "${MODULE} exports exactly its entry points")
