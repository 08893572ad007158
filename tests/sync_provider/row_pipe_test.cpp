#include "sync_provider/row_pipe.h"

#include <gtest/gtest.h>

#include <string>

namespace kemra::sync_provider {
namespace {

using Pipe = RowPipe<std::string>;

// Makes `count` rows "0", "1", ..., then fails when `failure` is set.
Pipe::Produce numbers(int count, std::optional<std::string> failure = std::nullopt, int* made = nullptr)
{
    return [=](Pipe& pipe) -> Result<void> {
        for (int i = 0; i < count; ++i) {
            std::string* row = pipe.slot();
            if (!row)
                return Error { "stopped" };
            row->assign(std::to_string(i));
            if (made)
                ++*made;
        }
        if (failure)
            return Error { *failure };
        return {};
    };
}

TEST(RowPipe, RowsArriveInOrderAcrossBatches)
{
    for (int count : { 0, 1, 256, 1000 }) {
        Pipe pipe(numbers(count));
        int taken = 0;
        while (true) {
            auto next = pipe.next();
            ASSERT_TRUE(next) << next.error().message;
            if (!next.value())
                break;
            ASSERT_EQ(*next.value(), std::to_string(taken)) << count;
            ++taken;
        }
        EXPECT_EQ(taken, count);
    }
}

TEST(RowPipe, TheProducersErrorEndsTheRows)
{
    Pipe pipe(numbers(300, "the list broke"));
    Result<const std::string*> next = static_cast<const std::string*>(nullptr);
    int taken = 0;
    while ((next = pipe.next()) && next.value())
        ++taken;
    ASSERT_FALSE(next);
    EXPECT_EQ(next.error().message, "the list broke");
    EXPECT_LE(taken, 300);
}

TEST(RowPipe, AWriterThatStopsEarlyStopsTheProducer)
{
    int made = 0;
    {
        Pipe pipe(numbers(1'000'000, std::nullopt, &made));
        ASSERT_TRUE(pipe.next().value());
    }
    // Only what fit into the queue was made before the producer saw the writer gone.
    EXPECT_LT(made, 1'000'000);
}

}
}
