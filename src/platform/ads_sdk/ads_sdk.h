#pragma once
// The advertising SDK stand-in, all of it: the simulated network (ad_network.h), the ad formats
// (ad_formats.h), user consent (consent.h), fixed texts and types (ad_types.h) and the reward
// callback type (reward_delegate.h).
#include "platform/ads_sdk/ad_formats.h"
#include "platform/ads_sdk/ad_network.h"
#include "platform/ads_sdk/ad_types.h"
#include "platform/ads_sdk/consent.h"
#include "platform/ads_sdk/reward_delegate.h"
