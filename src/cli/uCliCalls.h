#pragma once

class TCliSession;

// call: records one call's outcome and saves; calls: lists the calls.
int RunCall(TCliSession &session);
int RunCalls(TCliSession &session);
