#pragma once

// vorrel-cli's commands that work on one territory or on all of them:
// dedupe, query, report, phone-list.

class TCliSession;

int RunDedupe(TCliSession &session);
int RunQuery(TCliSession &session);
int RunReport(TCliSession &session);
int RunPhoneList(TCliSession &session);
