// Decoding the largest record replies the service sends: a consumption log of 500 records,
// received replies of 5000 records, and the numbers of a send to 30000 recipients.
#include <benchmark/benchmark.h>

#include <string>

#include "gbk.h"
#include "records.h"

namespace {

std::string G(const char* utf8) {
  std::string out;
  gbk::FromUtf8(utf8, &out);
  return out;
}

std::string SendLog(int records) {
  const std::string text = G("周末促销活动开始了，全场八折，欢迎光临本店选购！"), sep = "[**]";
  std::string s = "4|";
  for (int i = 0; i < records; ++i)
    s += std::to_string(1000 + i) + sep + "30000" + sep + text + sep + G("发送成功") + sep + G("短信") + sep + sep +
         "2026-12-12 16:45:09[$$]";
  return s;
}

std::string Received(int records) {
  const std::string text = G("收到，谢谢！明天上午十点准时开会。");
  std::string s = "4|";
  for (int i = 0; i < records; ++i) s += "138" + std::to_string(10000000 + i) + "*2026-12-01 09:15:00^" + text + "[$$]";
  return s;
}

std::string Numbers(int count) {
  std::string s = "4|";
  for (int i = 0; i < count; ++i) s += "139" + std::to_string(10000000 + i) + "|";
  return s;
}

void BM_SendLog500(benchmark::State& state) {
  const std::string reply = SendLog(500);
  for (auto _ : state) benchmark::DoNotOptimize(records::ParseSendLogReply(reply));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(reply.size()));
}
BENCHMARK(BM_SendLog500)->Unit(benchmark::kMillisecond);

void BM_Received5000(benchmark::State& state) {
  const std::string reply = Received(5000);
  for (auto _ : state) benchmark::DoNotOptimize(records::ParseReceivedReply(reply, "demo"));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(reply.size()));
}
BENCHMARK(BM_Received5000)->Unit(benchmark::kMillisecond);

void BM_Numbers30000(benchmark::State& state) {
  const std::string reply = Numbers(30000);
  for (auto _ : state) benchmark::DoNotOptimize(records::ParseNumbersReply(reply));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(reply.size()));
}
BENCHMARK(BM_Numbers30000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
