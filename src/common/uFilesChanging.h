#pragma once

// A program that ends on a signal (vorrel-cli on Ctrl+C) must not leave a
// file half written or a save half put in place. Whatever writes or renames
// the user's files holds a TFilesChanging meanwhile; the signal handler asks
// FilesChanging() and, while it is true, lets the work finish and ends the
// program after it instead.
class TFilesChanging
{
public:
    TFilesChanging();
    ~TFilesChanging();
    TFilesChanging(const TFilesChanging &) = delete;
    TFilesChanging &operator=(const TFilesChanging &) = delete;
};

// Safe to call from a signal handler.
bool FilesChanging();
