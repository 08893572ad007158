export {
  alreadyInGroupError,
  createFailoverGroupOperations,
  minimalChannel,
  failoverGroups,
  createFailoverGroup,
  addChannelToFailoverGroup,
  moveChannelToFailoverGroup,
  removeChannelFromFailoverGroup,
  reorderFailoverGroup,
  renameFailoverGroup,
  deleteFailoverGroup,
  deleteAllFailoverGroups,
  listFailoverGroups,
  getFailoverGroupMembers,
  assertChannelsUngrouped,
  createFailoverGroups,
  addChannelsToFailoverGroup,
  getNextFailoverChannels,
  getFailoverPrimary,
} from './groups/index.js';
export {
  CALLSIGN_STOP_WORDS,
  CLUSTER_CONFIDENCE,
  COUNTRY_CHIPS,
  FEED_MODES,
  SUGGESTION_FLOOR,
  autoGroupChannels,
  channelDisplayName,
  channelGrouping,
  createChannelGrouping,
  loadScanChannels,
  matchChannelPair,
  parseChannelName,
  qualityRank,
  suggestBackupChannels,
} from './naming/index.js';
export { SmartGroupingWizard } from './wizard/index.js';
// The views of the groups: the overlays of the control bar and the guide, the group list and a group's channel manager.
export { default as FailoverGroupOverlay, OVERLAY_PLAY_ARGS } from './views/FailoverGroupOverlay.jsx';
export { default as TeamStreamsOverlay } from './views/TeamStreamsOverlay.jsx';
export { default as FailoverGroupList } from './views/FailoverGroupList.jsx';
export { default as FailoverGroupManager } from './views/FailoverGroupManager.jsx';
