#include "platform/gtk_dialogs.h"

#include <gtest/gtest.h>

namespace kemra::platform {
namespace {

TEST(GtkDialogsTest, MatchesExtensionsInEitherCaseOnly)
{
    EXPECT_EQ(extension_pattern("m3u"), "*.[mM]3[uU]");
    EXPECT_EQ(extension_pattern("json"), "*.[jJ][sS][oO][nN]");
    EXPECT_EQ(extension_pattern("*"), "*.[*]");
}

// The message box's buttons map to the three answers.
TEST(GtkDialogsTest, TellsFirstButtonSecondButtonAndDismissalApart)
{
    if (!gtk_init_check(nullptr, nullptr))
        GTEST_SKIP() << "needs a display (the test harness runs one)";
    GtkDialogs dialogs(nullptr);
    struct Case {
        MessageButtons buttons;
        gint response;
        MessageAnswer expected;
    };
    for (const auto& c : {
             Case { MessageButtons::YesNo, GTK_RESPONSE_YES, MessageAnswer::Ok },
             Case { MessageButtons::YesNo, GTK_RESPONSE_NO, MessageAnswer::Cancel },
             Case { MessageButtons::OkCancel, GTK_RESPONSE_OK, MessageAnswer::Ok },
             Case { MessageButtons::OkCancel, GTK_RESPONSE_CANCEL, MessageAnswer::Cancel },
             Case { MessageButtons::OkCancel, GTK_RESPONSE_DELETE_EVENT, MessageAnswer::Dismissed },
         }) {
        std::optional<MessageAnswer> answer;
        MessageDialogOptions options;
        options.title = "Recording in progress";
        options.message = "A question";
        options.buttons = c.buttons;
        options.ok_label = "Keep recording & stay open";
        dialogs.message(options, [&](MessageAnswer a) { answer = a; });

        GtkWidget* shown = nullptr;
        GList* windows = gtk_window_list_toplevels();
        for (GList* item = windows; item; item = item->next) {
            if (GTK_IS_MESSAGE_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data)))
                shown = GTK_WIDGET(item->data);
        }
        g_list_free(windows);
        ASSERT_NE(shown, nullptr);
        EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(shown)), "Recording in progress");
        gtk_dialog_response(GTK_DIALOG(shown), c.response);
        while (gtk_events_pending())
            gtk_main_iteration();
        EXPECT_EQ(answer, c.expected);
    }
}

}
}
