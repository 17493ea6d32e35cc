#pragma once

// vorrel-cli's transfers to and from spreadsheets: import, export.

class TCliSession;

int RunImport(TCliSession &session);
int RunExport(TCliSession &session);
