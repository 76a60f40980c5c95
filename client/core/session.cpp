#include "session.h"

namespace {
SessionSource* g_session = nullptr;
}

SessionSource* CurrentSession() { return g_session; }
void SetCurrentSession(SessionSource* source) { g_session = source; }
