// The RS232 menu's number entries and the store's numbers: any answer gives
// a number or a short message; what is assigned lies in its range; a value's
// default text reads back as the value.

#include "fakeport.h"
#include "fuzzcheck.h"
#include "scriptedprompts.h"
#include "settings/lineoptions.h"
#include "settings/numbertext.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzSetUp();
    FuzzInput in(data, size);
    const uint8_t which = in.take();
    const QString answer = QString::fromUtf8(in.rest());

    const double lead = NumberText::leadingNumber(answer);
    FUZZ_CHECK(!std::isnan(lead));
    qint64 value = 0;
    const Result r = NumberText::textToInteger(answer, -32768, 32767, &value);
    if (r.ok()) {
        FUZZ_CHECK(value >= -32768 && value <= 32767);
        const QString text = NumberText::entryText(int(value));
        qint64 back = 0;
        FUZZ_CHECK(NumberText::textToInteger(text, -32768, 32767, &back).ok() && back == value);
        FUZZ_CHECK(NumberText::leadingNumber(text) == double(value));
    } else {
        FUZZ_CHECK(!r.error().isEmpty() && r.error().size() < 300);
    }
    if (const std::optional<bool> b = NumberText::textToBool(answer))
        FUZZ_CHECK(answer.trimmed().compare(*b ? QLatin1String("True") : QLatin1String("False"), Qt::CaseInsensitive) == 0);

    // The entry as the menu runs it on a port.
    FakePort port;
    ScriptedPrompts prompts;
    prompts.inputs << answer;
    prompts.answers << Prompts::Answer::Ok;
    LineOptions options(port, prompts);
    const auto number = LineOptions::Number(which % 3);
    const int before[] = {port.inputLen(), port.rThreshold(), port.sThreshold()};
    options.numberEntry(number);
    const int after[] = {port.inputLen(), port.rThreshold(), port.sThreshold()};
    const int i = which % 3;
    FUZZ_CHECK(after[i] >= 0 && after[i] <= 32767);
    for (int k = 0; k < 3; ++k)
        FUZZ_CHECK(k == i || after[k] == before[k]);
    if (answer.isEmpty())
        FUZZ_CHECK(after[i] == before[i] && prompts.messages().isEmpty());
    for (const auto &q : prompts.messages())
        FUZZ_CHECK(q.text.size() < 300);
    return 0;
}
