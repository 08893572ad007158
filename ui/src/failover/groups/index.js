import { createFailoverGroupOperations } from './groupOperations.js';

export { alreadyInGroupError, createFailoverGroupOperations, minimalChannel } from './groupOperations.js';

/** The group operations on the page's library. */
export const failoverGroups = createFailoverGroupOperations();

export const {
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
} = failoverGroups;
