# The file lists' benchmark needs the file operations.
if(TARGET files_bench)
  target_link_libraries(files_bench PRIVATE files_core)
endif()
# The editor's benchmark needs the editor's file.
if(TARGET editor_bench)
  target_link_libraries(editor_bench PRIVATE files_core)
endif()
