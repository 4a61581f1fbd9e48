#pragma once
// The program's start-up registrations in one place: the classes the program
// creates by object name and the services each library offers the libraries
// below it (dialogs, drawing, the open document, messages). src/main.cpp calls
// it before the application starts, and the wiring tests call the same
// function, so a service the program forgets to register fails a test. A test
// that needs a double replaces one registration after this call.

// Registers everything the running program registers, in its order. Call it
// once per process, after the QApplication exists. It first raises the
// process's limit of open files (RaiseOpenFileLimit).
void RegisterProgramServices();

// Raises the soft limit of open files to the hard limit: the usual soft
// limit (1,024) is far below what the system allows, and a long export or a
// form with many pictures holds many files at once. The programs the editor
// starts get the soft limit it started with (kv/ProcessLimits.h).
void RaiseOpenFileLimit();
