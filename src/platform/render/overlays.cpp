/*
 * Draws simulated ads over the screen and routes taps and keys to them. The ad state lives in the
 * AdNetwork singleton, which each call asks afresh, so drawing and input follow the same state.
 * draw and press both take their rectangles from layout and bannerRect, so what is tapped matches
 * what is shown as long as both get the same width and height. Banners leave the rest of the
 * screen usable, while open content covers it and swallows all input until it is closed or
 * answered.
 */
#include "platform/render/overlays.h"

#include <fmt/format.h>

#include <cmath>

#include "platform/ads_sdk/ad_network.h"

namespace mewo::platform::render {

namespace {
ImVec2 v(float x, float y) {
    return ImVec2(x, y);
}

std::string formatTitle(AdFormat f) {
    switch (f) {
        case AdFormat::Banner:
            return "Banner";
        case AdFormat::Interstitial:
            return "Interstitial ad";
        case AdFormat::Rewarded:
            return "Rewarded ad";
        case AdFormat::RewardedInterstitial:
            return "Rewarded interstitial ad";
        case AdFormat::AppOpen:
            return "App open ad";
    }
    return "Ad";
}
}  // namespace

// Turns off the network's automatic viewer, as this overlay shows the content, and reports the
// screen size in ad units: pixels divided by unitScale, rounded. bannerRect multiplies by the same
// scale to get back to pixels. draw and press do not report a size, so the network knows only what
// was last passed here.
void AdOverlay::attach(float width, float height) {
    AdNetwork& n = AdNetwork::get();
    n.setAutoViewer(false);
    const float s = unitScale(height);
    n.setScreenSize(static_cast<int>(std::lround(width / s)), static_cast<int>(std::lround(height / s)));
}

bool AdOverlay::open() const {
    return AdNetwork::get().hasOpenContent();
}

// Computes the card and its controls in pixels, centred on the screen. The width is limited by
// both screen sides and the height then by the width, so the card fits tall and wide screens. At
// 1920 x 1080 an ad gets w = min(1651.2, 1728) = 1651.2 and h = min(907.2, 990.7) = 907.2, while a
// consent form gets 1350 x 837.
AdOverlay::Layout AdOverlay::layout(float width, float height, bool form) const {
    Layout l;
    const float w = std::min(width * 0.86f, height * (form ? 1.25f : 1.6f));
    const float h = std::min(height * 0.84f, w * (form ? 0.62f : 0.6f));
    l.card = {(width - w) / 2, (height - h) / 2, (width + w) / 2, (height + h) / 2};
    // The close button scales with the card but is at least 28 pixels across, so it stays easy to
    // hit on small screens.
    const float c = std::max(28.0f, h * 0.09f);
    l.closeButton = {l.card.x1 - c * 1.3f, l.card.y0 + c * 0.3f, l.card.x1 - c * 0.3f, l.card.y0 + c * 1.3f};
    const float bh = h * 0.13f, bw = w * 0.36f, by = l.card.y1 - bh * 1.4f;
    // A form has two buttons side by side and leaves status unset; an ad has one centred button
    // with the status line above it.
    if (form) {
        l.primary = {l.card.x0 + w * 0.08f, by, l.card.x0 + w * 0.08f + bw, by + bh};
        l.secondary = {l.card.x1 - w * 0.08f - bw, by, l.card.x1 - w * 0.08f, by + bh};
    } else {
        l.primary = {l.card.x0 + (w - bw) / 2, by, l.card.x0 + (w + bw) / 2, by + bh};
        // The countdown and reward line sits between the creative and the button, clear of both.
        const float u = h / 20;
        // With u a twentieth of the card's height, the line spans 5.4u to 4.0u above the bottom
        // edge. The button's top is 0.13 * 1.4 = 0.182 of the height, or 3.64u, and draw ends the
        // creative at 5.6u, so changing one of these means checking the other two.
        l.status = {l.card.x0 + u, l.card.y1 - u * 5.4f, l.card.x1 - u, l.card.y1 - u * 4.0f};
    }
    return l;
}

// index counts through the network's full banner list, hidden and unloaded ones included, and is
// not checked, so it must come from a loop over that same list.
ScreenRect AdOverlay::bannerRect(int index, float width, float height) const {
    const auto banners = AdNetwork::get().banners();
    const BannerInfo& b = banners[static_cast<std::size_t>(index)];
    const float s = unitScale(height);
    // A full-width banner is cut to whole units before scaling back, so it can fall short of the
    // screen by less than one unit: 1000 pixels at scale 3 gives 333 units, 999 pixels.
    const float w =
        static_cast<float>(b.size.width == AdSize::FullWidth ? static_cast<int>(width / s) : b.size.width) *
        s;
    const float h = static_cast<float>(b.size.height) * s;
    // Starts as top centre; each case below changes only the coordinates that differ from it.
    float x = (width - w) / 2, y = 0;
    switch (b.position) {
        case AdPosition::Top:
            break;
        case AdPosition::Bottom:
            y = height - h;
            break;
        case AdPosition::TopLeft:
            x = 0;
            break;
        case AdPosition::TopRight:
            x = width - w;
            break;
        case AdPosition::BottomLeft:
            x = 0, y = height - h;
            break;
        case AdPosition::BottomRight:
            x = width - w, y = height - h;
            break;
        case AdPosition::Center:
            y = (height - h) / 2;
            break;
    }
    return {x, y, x + w, y + h};
}

// Banners go first, so the dimming layer and card of any open content land on top of them.
// realSeconds only drives the gradient's animation.
void AdOverlay::draw(UiPainter& p, float width, float height, double realSeconds) {
    AdNetwork& net = AdNetwork::get();
    ImDrawList* dl = p.drawList();
    const auto banners = net.banners();
    for (int i = 0; i < static_cast<int>(banners.size()); ++i) {
        const BannerInfo& b = banners[static_cast<std::size_t>(i)];
        // press applies the same two conditions, so a banner that is not drawn does not catch
        // taps.
        if (!b.visible || !b.loaded) continue;
        const ScreenRect r = bannerRect(i, width, height);
        dl->AddRectFilled(v(r.x0, r.y0), v(r.x1, r.y1), IM_COL32(250, 250, 252, 255));
        dl->AddRectFilled(v(r.x0, r.y0), v(r.x0 + r.height() * 1.1f, r.y1), IM_COL32(66, 133, 244, 255));
        p.text({r.x0, r.y0, r.x0 + r.height() * 1.1f, r.y1}, "Ad", r.height() * 0.42f,
               IM_COL32(255, 255, 255, 255), 1, false);
        p.text({r.x0 + r.height() * 1.25f, r.y0, r.x1 - 4, r.y1},
               fmt::format("Test ad  {}x{}", b.size.width == AdSize::FullWidth ? 0 : b.size.width,
                           b.size.height),
               r.height() * 0.38f, IM_COL32(40, 40, 48, 255), 0, false);
        dl->AddRect(v(r.x0, r.y0), v(r.x1, r.y1), IM_COL32(0, 0, 0, 60));
    }

    const auto open = net.openContent();
    if (!open) return;
    dl->AddRectFilled(v(0, 0), v(width, height), IM_COL32(0, 0, 0, 215));
    const Layout l = layout(width, height, open->consentForm);
    const ScreenRect& c = l.card;
    // The same twentieth of the card's height that layout uses for the status line, so spacing and
    // text grow with the card.
    const float u = c.height() / 20;
    dl->AddRectFilled(v(c.x0, c.y0), v(c.x1, c.y1), IM_COL32(248, 248, 250, 255), u * 0.6f);
    auto button = [&](const ScreenRect& r, const std::string& label, ImU32 fill, ImU32 ink) {
        dl->AddRectFilled(v(r.x0, r.y0), v(r.x1, r.y1), fill, r.height() * 0.3f);
        p.text(r, label, r.height() * 0.42f, ink, 1, false);
    };
    if (open->consentForm) {
        p.text({c.x0 + u, c.y0 + u, c.x1 - u, c.y0 + u * 4}, "Your privacy choices", u * 1.6f,
               IM_COL32(30, 30, 40, 255), 1, false);
        p.text({c.x0 + u * 1.5f, c.y0 + u * 4.5f, c.x1 - u * 1.5f, c.y0 + u * 13},
               "This app and its advertising partners would like your consent to use data from this device, "
               "such as "
               "identifiers and usage, to show personalised ads and measure them. You can change your choice "
               "at any "
               "time in the app's settings.",
               u * 0.95f, IM_COL32(60, 60, 70, 255), 1, false);
        button(l.primary, "Consent", IM_COL32(26, 115, 232, 255), IM_COL32(255, 255, 255, 255));
        button(l.secondary, "Do not consent", IM_COL32(225, 227, 232, 255), IM_COL32(30, 30, 40, 255));
        // A form shows no countdown and no close button; press likewise ignores the close button's
        // area for forms.
        return;
    }
    // The ad itself: a moving gradient stands in for the creative.
    const ScreenRect art{c.x0 + u, c.y0 + u * 2.2f, c.x1 - u, c.y1 - u * 5.6f};
    const float t = static_cast<float>(realSeconds);
    // The sine swings between -1 and 1, so the channel stays within 20 to 220 and fits a colour
    // byte. One cycle takes 2 * pi / 1.3, about 4.8 seconds.
    auto wave = [&](float phase) { return static_cast<int>(120 + 100 * std::sin(t * 1.3f + phase)); };
    dl->AddRectFilledMultiColor(v(art.x0, art.y0), v(art.x1, art.y1), IM_COL32(wave(0), 90, 200, 255),
                                IM_COL32(230, wave(2), 120, 255), IM_COL32(80, 200, wave(4), 255),
                                IM_COL32(wave(1), 160, 90, 255));
    p.text(art, "Sample ad", art.height() * 0.18f, IM_COL32(255, 255, 255, 255), 1);
    // Ends 3u before the card's right edge to leave room for the close button, whose left edge is
    // 1.3 * 1.8u = 2.34u in when it scales with the card.
    p.text({c.x0 + u, c.y0 + u * 0.4f, c.x1 - u * 3, c.y0 + u * 2},
           formatTitle(open->format) + "  \xe2\x80\xa2  " + open->unitId, u * 0.8f,
           IM_COL32(90, 90, 100, 255), 0, false);
    std::string status;
    if (open->secondsLeft > 0) {
        // Rounded up so that 0.2 seconds left still reads as 1; the count never shows 0 before the
        // text changes.
        const int s = static_cast<int>(std::ceil(open->secondsLeft));
        status = open->rewarded ? fmt::format("Reward in {} s", s) : fmt::format("Ad ends in {} s", s);
    } else {
        status = open->rewarded ? "Reward earned: close the ad to collect it" : "Thanks for watching";
    }
    p.text(l.status, status, u * 0.9f, IM_COL32(40, 40, 50, 255), 1, false);
    button(l.primary, open->clicked ? "Opened" : "Learn more", IM_COL32(26, 115, 232, 255),
           IM_COL32(255, 255, 255, 255));
    const ScreenRect& x = l.closeButton;
    dl->AddCircleFilled(v((x.x0 + x.x1) / 2, (x.y0 + x.y1) / 2), x.width() / 2, IM_COL32(40, 40, 48, 220),
                        32);
    p.sprite("close",
             {x.x0 + x.width() * 0.22f, x.y0 + x.height() * 0.22f, x.x1 - x.width() * 0.22f,
              x.y1 - x.height() * 0.22f},
             IM_COL32(255, 255, 255, 255));
}

// Returns true when the overlay takes the tap, so the caller can keep it from whatever lies
// beneath. action, which may be null, is written only when the tap reaches a button that does
// something; a true result alone does not mean it was set.
bool AdOverlay::press(Vector2 point, float width, float height, std::string* action) {
    AdNetwork& net = AdNetwork::get();
    const auto open = net.openContent();
    if (!open) {
        const auto banners = net.banners();
        for (int i = 0; i < static_cast<int>(banners.size()); ++i)
            if (banners[static_cast<std::size_t>(i)].visible && banners[static_cast<std::size_t>(i)].loaded &&
                bannerRect(i, width, height).contains(point))
                return true;  // banners take their own taps
        return false;
    }
    const Layout l = layout(width, height, open->consentForm);
    auto act = [&](const char* what) {
        if (action) *action = what;
        return true;
    };
    if (open->consentForm) {
        // Consenting goes through the network's watch call and refusing through close, and action
        // reports them under those names. Taps elsewhere are swallowed, so the form stays until it
        // is answered.
        if (l.primary.contains(point)) {
            net.watch();
            return act("watch");
        }
        if (l.secondary.contains(point)) {
            net.close();
            return act("close");
        }
        return true;
    }
    // Closing is accepted during the countdown too; nothing here checks the time left or the
    // reward.
    if (l.closeButton.contains(point)) {
        net.close();
        return act("close");
    }
    // Only the first tap counts as a click. Later ones are still swallowed, but leave action
    // alone.
    if (l.primary.contains(point) && !open->clicked) {
        net.click();
        return act("click");
    }
    return true;
}

// While content is open every key is taken, even those that do nothing, so shortcuts do not fire
// behind it. Names are those of keyName, so the keypad's Enter also works as "Return".
bool AdOverlay::key(const std::string& keyName, std::string* action) {
    AdNetwork& net = AdNetwork::get();
    const auto open = net.openContent();
    if (!open) return false;
    // Escape closes at any time; on a consent form this is the same call as declining.
    if (keyName == "Escape") {
        net.close();
        if (action) *action = "close";
    } else if (keyName == "Return" && open->consentForm) {
        net.watch();
        // On a form Return consents. On an ad it closes, but only once the countdown is over;
        // before that it is swallowed without effect.
        if (action) *action = "watch";
    } else if (keyName == "Return" && open->secondsLeft <= 0) {
        net.close();
        if (action) *action = "close";
    }
    return true;
}

}  // namespace mewo::platform::render
