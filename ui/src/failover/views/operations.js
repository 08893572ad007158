// The group operations and the smart grouping the views use, in one place, so
// that the views and their tests name a single module.
export {
  addChannelToFailoverGroup, createFailoverGroup, deleteAllFailoverGroups, deleteFailoverGroup, getFailoverGroupMembers,
  listFailoverGroups, minimalChannel, moveChannelToFailoverGroup, removeChannelFromFailoverGroup, renameFailoverGroup,
  reorderFailoverGroup,
} from '../groups/index.js';
export { suggestBackupChannels } from '../naming/index.js';
export { SmartGroupingWizard } from '../wizard/index.js';
