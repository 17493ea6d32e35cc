#pragma once

// vorrel-cli's assignment commands: assign, return, assignments, record.
// A refusal is an exception naming the rule.

class TCliSession;

int RunAssign(TCliSession &session);
int RunReturn(TCliSession &session);
int RunAssignments(TCliSession &session);
int RunRecord(TCliSession &session);
