#pragma once
// The release-notice check the login window's timer runs about one second after start.
void RunStartupNoticeCheck();
