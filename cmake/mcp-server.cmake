# The mcp-server Node program: its own tests (node's test runner) as one ctest entry,
# labelled with the module that locates and starts it, under the Node cmake/node.cmake chose
# (left out with cmake/node.cmake's warning, or its error under VELTO_REQUIRE_ALL).
if(VELTO_NODE_FOUND)
  add_test(NAME mcp_server_node_tests
    COMMAND ${VELTO_NODE_ENV} ${VELTO_NODE} --test "test/*.test.js"
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/mcp-server)
  set_tests_properties(mcp_server_node_tests PROPERTIES LABELS mcp TIMEOUT 120)
endif()
