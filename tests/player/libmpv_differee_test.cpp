// labels: media
// libmpv is mapped into the process only when first asked for, then serves as
// if it had been linked.
#include "player/libmpv_differee.h"

#include <QFile>
#include <gtest/gtest.h>

#include <mpv/client.h>

using namespace quelso;

namespace {

bool libmpvEnMemoire()
{
    QFile cartes(QStringLiteral("/proc/self/maps"));
    if (!cartes.open(QIODevice::ReadOnly))
        return false;
    return cartes.readAll().contains("/libmpv.so");
}

TEST(LibmpvOuverteAuBesoin, AbsenteAvantLePremierAppelPuisPleinementServie)
{
    // Each test runs in a process of its own: nothing here touched libmpv yet.
    EXPECT_FALSE(libmpvEnMemoire());

    EXPECT_EQ(chargerLibmpv(), QString());
    EXPECT_TRUE(libmpvEnMemoire());
    EXPECT_EQ(chargerLibmpv(), QString()); // once, then the same answer

    EXPECT_EQ(mpv_client_api_version() >> 16, MPV_CLIENT_API_VERSION >> 16);
    EXPECT_STRNE(mpv_error_string(MPV_ERROR_INVALID_PARAMETER), "");
    mpv_handle *h = mpv_create();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(mpv_set_option_string(h, "vo", "null"), 0);
    EXPECT_EQ(mpv_set_option_string(h, "ao", "null"), 0);
    ASSERT_EQ(mpv_initialize(h), 0);
    const char *arrete[] = {"stop", nullptr};
    EXPECT_EQ(mpv_command_async(h, 7, arrete), 0);
    bool repondu = false;
    for (int i = 0; i < 200 && !repondu; ++i) {
        const mpv_event *e = mpv_wait_event(h, 0.1);
        repondu = e->event_id == MPV_EVENT_COMMAND_REPLY && e->reply_userdata == 7;
    }
    EXPECT_TRUE(repondu);
    mpv_terminate_destroy(h);
}

} // namespace
