#include "notice_offer.h"

// Placeholder until the notice check is built.
void RunStartupNoticeCheck() {}
