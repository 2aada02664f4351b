# kelvo_plain_exports(TARGET): a DLL with the driver's entry points exports
# them by their plain names, as the maker's library does, also on 32-bit
# Windows, where GCC names a stdcall function by its argument bytes
# (ls_initialize@20). The linker's import library of such a DLL then has the
# plain names only; the one made from its list of exports also binds the
# suffixed names that a caller compiled with the convention asks for.
function(kelvo_plain_exports target)
    if(NOT (MINGW AND CMAKE_SIZEOF_VOID_P EQUAL 4))
        return()
    endif()
    set(def ${CMAKE_CURRENT_BINARY_DIR}/${target}-exports.def)
    target_link_options(${target} PRIVATE "LINKER:--kill-at" "LINKER:--output-def,${def}")
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -DDLLTOOL=${CMAKE_DLLTOOL} -DDEF=${def}
            -DDLL_NAME=$<TARGET_FILE_NAME:${target}> -DIMPLIB=$<TARGET_LINKER_FILE:${target}>
            -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/stdcall-implib.cmake
        VERBATIM)
endfunction()
