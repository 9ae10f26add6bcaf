# The sales-order list, the customer summary, and the export and printing of grids.
add_library(reports_test_kit STATIC ${CMAKE_CURRENT_LIST_DIR}/ReportsKit.cpp ${CMAKE_CURRENT_LIST_DIR}/ReportsKit.h)
target_include_directories(reports_test_kit PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(reports_test_kit PUBLIC client_sales test_server_kit Qt6::Test)

add_qt_test(tst_reports_conditions SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_reports_conditions.cpp LIBS client_sales TIMEOUT 60)
add_qt_test(tst_reports_list SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_reports_list.cpp LIBS reports_test_kit TIMEOUT 180)
add_qt_test(tst_reports_summary SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_reports_summary.cpp LIBS reports_test_kit TIMEOUT 180)
add_qt_test(tst_reports_output SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_reports_output.cpp LIBS reports_test_kit TIMEOUT 180)
target_link_libraries(tst_reports_output PRIVATE Qt6::PrintSupport pdf_test_kit)
add_qt_test(tst_reports_goodsandsalespersons SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_reports_goodsandsalespersons.cpp
  LIBS reports_test_kit TIMEOUT 180)
# The operator manual and F1, over the windows of the statistics.
if(TARGET client_help)
  add_qt_test(tst_help SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_help.cpp LIBS reports_test_kit client_help TIMEOUT 120)
endif()
# The list and summary windows over results larger than one packet.
add_qt_test(tst_reports_packets SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_reports_packets.cpp LIBS reports_test_kit TIMEOUT 240)
target_link_libraries(tst_reports_packets PRIVATE Qt6::PrintSupport pdf_test_kit)
