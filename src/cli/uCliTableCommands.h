#pragma once

// vorrel-cli's commands on the whole folder's tables: check, resave, find.

class TCliSession;

int RunCheck(TCliSession &session);
int RunResave(TCliSession &session);
int RunFind(TCliSession &session);
