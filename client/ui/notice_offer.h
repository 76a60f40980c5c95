#pragma once
// The release-notice check the login window's timer runs about one second after start.
#include <QString>

#include <functional>
#include <string>

#include "notice_check.h"

void RunStartupNoticeCheck();

// The check's hooks over the client's windows (Form1, Form2, Form17) and the service.
noticecheck::Hooks ClientNoticeHooks();

// The client's notice store on "Notice_info.ini" beside the executable, kept for the run.
notice::NoticeStore& ClientNoticeIni();

// Starting the updater and ending the client; replaceable for tests.
extern std::function<bool(const std::string& program)> StartUpdaterHook;
extern std::function<void()> EndClientHook;
// "本系统发送短信彩信共享剩余条数，每发一条彩信将扣除" + n + "条短信"
QString RateText(const std::string& n);
