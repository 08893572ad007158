#pragma once

#include "core/base64.h"
#include "core/json.h"
#include "shell/event_hub.h"

#include <string>
#include <vector>

namespace kemra::testing {

// A page that records what native code delivers to its callbacks; bytes are
// decoded back from their base64 form.
class RecordingPage final : public shell::PageSink {
public:
    struct Delivery {
        std::int64_t id;
        bool bytes;
        std::string text; // JSON text, or the decoded bytes
    };

    const std::string& label() const override { return m_label; }
    void deliver(std::int64_t callback_id, const std::string& json_text) override
    {
        deliveries.push_back({ callback_id, false, json_text });
    }
    void deliver_bytes(std::int64_t callback_id, const std::string& base64) override
    {
        deliveries.push_back({ callback_id, true, base64_decode(base64).value() });
    }

    std::vector<Delivery> deliveries;

private:
    std::string m_label { "main" };
};

}
