// The programme menu and its dialogs, for the guide's screens.
export { default as ProgramContextMenu } from './ProgramContextMenu.jsx';
export { default as ScheduleRecordingDialog } from './ScheduleRecordingDialog.jsx';
export { default as CatchupDownloadDialog } from './CatchupDownloadDialog.jsx';
export { default as WatchlistOptionsDialog } from './WatchlistOptionsDialog.jsx';
export { default as TrackShowDialog } from './TrackShowDialog.jsx';
export {
  ProgramMenuProvider, ProgramMenuRequest, useOpenProgramMenu, useProgramMenu, useProgramContextMenu,
} from './programMenuContext.jsx';
export { default as ChannelContextMenu } from './ChannelContextMenu.jsx';
export { ChannelMenuScope, useChannelContextMenu } from './channelMenuContext.jsx';
