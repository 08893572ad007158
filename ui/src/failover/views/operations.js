// The group operations and the smart grouping the views use, in one place, so
// that the views and their tests name a single module.
export {
  addChannelToFailoverGroup, createFailoverGroup, deleteAllFailoverGroups, deleteFailoverGroup, getFailoverGroupMembers,
  listFailoverGroups, minimalChannel, moveChannelToFailoverGroup, removeChannelFromFailoverGroup, renameFailoverGroup,
  reorderFailoverGroup,
} from '../groups/index.js';

// The backup suggestions and the smart grouping wizard join here from ../naming/.
export const suggestBackupChannels = null;
export const SmartGroupingWizard = null;
