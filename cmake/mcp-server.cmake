# The mcp-server Node program: its own tests (node's test runner) as one ctest entry,
# labelled with the module that locates and starts it.
find_program(NODE_EXECUTABLE node)
if(NODE_EXECUTABLE)
  add_test(NAME mcp_server_node_tests
    COMMAND ${NODE_EXECUTABLE} --test ${CMAKE_SOURCE_DIR}/mcp-server/test/
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/mcp-server)
  set_tests_properties(mcp_server_node_tests PROPERTIES LABELS mcp TIMEOUT 120)
endif()
