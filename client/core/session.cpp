/*
 * Holds one process-wide, unowned SessionSource pointer; the helpers return empty strings while it
 * is null.
 */
#include "session.h"

namespace {
SessionSource* g_session = nullptr;
}

SessionSource* CurrentSession() { return g_session; }
void SetCurrentSession(SessionSource* source) { g_session = source; }

std::string SessionUserName() { return g_session ? g_session->UserName() : std::string(); }
std::string SessionPassword() { return g_session ? g_session->Password() : std::string(); }
