#pragma once

// vorrel-cli's commands on the people-search services: list them, check a
// service file, and try one on a page saved from a browser.

class TCliSession;

int RunService(TCliSession &session);

// Reads the folder's service files into the registry; each file that cannot
// be used goes to standard error and is left out. The tables load as before.
void LoadCliFileServices(TCliSession &session);
