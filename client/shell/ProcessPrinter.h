#pragma once
// The printer and settings the process prints with; the printer-setup dialog of the
// main window changes them.
class QPrinter;

QPrinter &processPrinter();
