/*
 * Serves a Store over HTTP on 127.0.0.1. Each route decodes the request body into Fields, plus an
 * Upload on the MMS route, passes them to one Store method, and sends back the reply text under a
 * fixed content type. The constructor registers every route before anything listens. Bind then Run
 * serve until Stop; Start does both on a thread of its own. Run and Stop share two atomics so that
 * a stop requested at any moment, even before listening begins, ends Run.
 */
#include "standin_server.h"

#include <httplib.h>

#include <chrono>

#include "gbk.h"
#include "safe_file.h"

namespace standin {
namespace {

// Not a text/* type: the library would otherwise compress the body for clients that
// announce gzip, while the suite's clients take every body as it arrives.
const char kReplyType[] = "application/x-gbk-text";
const char kBinaryType[] = "application/octet-stream";

// The fields of a form body or of a multipart body, and its file field.
Fields RequestFields(const httplib::Request& req, Upload* file) {
  // A body that is not multipart is decoded as a form whatever type it declares. In a multipart
  // body, a part with a filename, or named mmsfile, becomes the upload (only the first one) and
  // never appears among the fields. A repeated field name keeps its first value, because emplace
  // does not overwrite.
  if (!req.is_multipart_form_data()) return DecodeForm(req.body);
  Fields out;
  for (const auto& item : req.files) {
    const httplib::MultipartFormData& part = item.second;
    if (!part.filename.empty() || part.name == "mmsfile") {
      if (file && !file->present) {
        file->present = true;
        file->fileName = part.filename;
        file->bytes = part.content;
      }
      continue;
    }
    out.emplace(part.name, part.content);
  }
  return out;
}

void Reply(httplib::Response& res, const std::string& text) { res.set_content(text, kReplyType); }

}  // namespace

Server::Server(Store* store, ServerOptions options)
    : store_(store), options_(std::move(options)), http_(std::make_unique<httplib::Server>()) {
  Routes();
}

Server::~Server() {
  Stop();
  if (thread_.joinable()) thread_.join();
}

std::string Server::DefaultNotice() {
  std::string out;
  gbk::FromUtf8(
      "Version=6.8\r\n"
      "Notice=20261201\r\n"
      "mmstosms=5\r\n"
      "Noticecontent=欢迎使用本地测试服务。|这里的帐户与记录都只存在于内存中。\r\n",
      &out);
  return out;
}

void Server::Routes() {
  httplib::Server& s = *http_;
  if (options_.replyDelayMs > 0) {
    // Sleeps on the connection's thread, then returns Unhandled so the normal route still answers
    // afterwards.
    s.set_pre_routing_handler([delay = options_.replyDelayMs](const httplib::Request&, httplib::Response&) {
      std::this_thread::sleep_for(std::chrono::milliseconds(delay));
      return httplib::Server::HandlerResponse::Unhandled;
    });
  }
  auto form = [this](std::string (Store::*op)(const Fields&)) {
    return [this, op](const httplib::Request& req, httplib::Response& res) {
      Reply(res, (store_->*op)(RequestFields(req, nullptr)));
    };
  };
  s.Post("/softweb/login.asp", form(&Store::Login));
  s.Post("/softweb/changepassword.asp", form(&Store::ChangePassword));
  s.Post("/softweb/send1.asp", form(&Store::SendSms));
  s.Post("/softweb/receive.asp", form(&Store::Received));
  s.Post("/softweb/Consumerlog.asp", form(&Store::ConsumerLog));
  s.Post("/softweb/numberlist.asp", form(&Store::NumberList));
  s.Post("/softweb/mms_send.asp", [this](const httplib::Request& req, httplib::Response& res) {
    Upload file;
    Fields f = RequestFields(req, &file);
    Reply(res, store_->SendMms(f, file));
  });
  s.Get("/softweb/message.txt", [this](const httplib::Request&, httplib::Response& res) {
    // The notice file is read again on each request, so changing or removing it takes effect
    // without a restart; a missing file answers 404.
    if (options_.noticeFile.empty()) return Reply(res, DefaultNotice());
    std::string text;
    if (!safefile::ReadFile(options_.noticeFile, &text)) {
      res.status = 404;
      return;
    }
    Reply(res, text);
  });
  s.Get("/softweb/update/zq.rar", [this](const httplib::Request&, httplib::Response& res) {
    std::string bytes;
    if (options_.releaseFile.empty() || !safefile::ReadFile(options_.releaseFile, &bytes)) {
      res.status = 404;
      return;
    }
    res.set_content(bytes, kBinaryType);
  });
  // The MMS download: the download host's base address followed by the stored file name.
  s.Get(R"(/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
    std::string bytes;
    if (!store_->MmsFile(req.matches[1], &bytes)) {
      res.status = 404;
      return;
    }
    res.set_content(bytes, kBinaryType);
  });
}

int Server::Bind(int port) {
  if (port == 0) return http_->bind_to_any_port("127.0.0.1");
  return http_->bind_to_port("127.0.0.1", port) ? port : -1;
}

bool Server::Run() {
  // inRun_ is raised before stopRequested_ is read. Stop either sets its flag first, so listening
  // is skipped, or it sees inRun_ and repeats stop() every 5 ms until Run has returned.
  inRun_ = true;
  bool ok = true;
  if (!stopRequested_) ok = http_->listen_after_bind();
  inRun_ = false;
  return ok;
}

void Server::Stop() {
  stopRequested_ = true;
  while (inRun_) {
    http_->stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

int Server::Start(int port) {
  int bound = Bind(port);
  if (bound < 0) return -1;
  thread_ = std::thread([this] { Run(); });
  // Waits at most about 5 seconds (5000 × 1 ms) for the thread to start listening, so a caller can
  // connect as soon as the port is returned; the wait ends early once Stop was requested.
  for (int i = 0; i < 5000 && !http_->is_running() && !stopRequested_; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return bound;
}

}  // namespace standin
