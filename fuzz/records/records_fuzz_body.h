#pragma once
// One run of the record-reply decoders on untrusted bytes: each of the three queries' replies
// decodes to what the plain reference decodes, and every row has its columns. Shared by the
// libFuzzer target and the corpus replay test.
#include <cstdint>
#include <string>

#include "records_reference.h"

namespace records_fuzz {

inline std::string Check(const uint8_t* data, size_t size) {
  const std::string reply(reinterpret_cast<const char*>(data), size);
  const records::ReceivedResult received = records::ParseReceivedReply(reply, "demo");
  std::string d = recordsref::Difference(recordsref::Received(reply, "demo"), received.decoded, received.rows,
                                         received.count);
  if (!d.empty()) return "received replies: " + d;
  const records::SendLogResult log = records::ParseSendLogReply(reply);
  d = recordsref::Difference(recordsref::SendLog(reply), log.decoded, log.rows);
  if (!d.empty()) return "consumption log: " + d;
  const records::NumbersResult numbers = records::ParseNumbersReply(reply);
  d = recordsref::Difference(recordsref::Numbers(reply), numbers.decoded, numbers.numbers);
  if (!d.empty()) return "numbers: " + d;
  if (received.rows.Columns() != records::kReceivedColumns || log.rows.Columns() != records::kSendColumns ||
      numbers.numbers.Columns() != 1)
    return "the columns";
  return std::string();
}

}  // namespace records_fuzz
