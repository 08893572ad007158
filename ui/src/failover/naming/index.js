import { createChannelGrouping } from './grouping.js';

export {
  CALLSIGN_STOP_WORDS, COUNTRY_CHIPS, matchChannelPair, parseChannelName, qualityRank,
} from './channelNames.js';
export {
  CLUSTER_CONFIDENCE, FEED_MODES, SUGGESTION_FLOOR, categoryList, channelDisplayName, clusterOf, createChannelGrouping,
  feedModeOf,
} from './grouping.js';

/** The grouping over the page's library. */
export const channelGrouping = createChannelGrouping();

export const { loadScanChannels, suggestBackupChannels, autoGroupChannels } = channelGrouping;
