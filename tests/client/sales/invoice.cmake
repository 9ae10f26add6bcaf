# The sales invoice window and its engine, offscreen, against a real server started
# in-process on a thread of its own.
add_qt_test(tst_lineamounts SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_lineamounts.cpp LIBS client_sales TIMEOUT 60)

add_library(invoice_test_kit STATIC ${CMAKE_CURRENT_LIST_DIR}/InvoiceKit.cpp ${CMAKE_CURRENT_LIST_DIR}/InvoiceKit.h)
target_include_directories(invoice_test_kit PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(invoice_test_kit PUBLIC client_sales test_server_kit Qt6::Test)

add_qt_test(tst_invoicebook SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_invoicebook.cpp LIBS invoice_test_kit TIMEOUT 120)
add_qt_test(tst_invoicewindow SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_invoicewindow.cpp LIBS invoice_test_kit TIMEOUT 180)
add_qt_test(tst_invoiceprint SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_invoiceprint.cpp LIBS invoice_test_kit pdf_test_kit
  TIMEOUT 120)
target_link_libraries(tst_invoiceprint PRIVATE Qt6::PrintSupport)
add_qt_test(tst_windowpairs SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_windowpairs.cpp LIBS invoice_test_kit TIMEOUT 180)
add_qt_test(tst_twoclients SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_twoclients.cpp LIBS invoice_test_kit TIMEOUT 180)
# Auditing from the invoice window and the change history windows.
add_qt_test(tst_auditwindows SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_auditwindows.cpp LIBS invoice_test_kit TIMEOUT 180)
