// The player feature's door: what other features may use.
export { default as FavoriteStar } from './FavoriteStar.jsx';
export { default as OverlayControls } from './OverlayControls.jsx';
export { useTimeshift } from './useTimeshift.js';
export { seekWindow } from './timeshift.js';
export { default as SeekRow } from './SeekRow.jsx';
export { default as VolumeControls } from './VolumeControls.jsx';
export { getChannelMetadataBySource, qualityLabelMatchesFilter } from './channelMetadata.js';
export { default as MetadataBadge } from './MetadataBadge.jsx';
export { clearMetadataCache } from './channelMetadata.js';
export { default as TrackDialog } from './tracks/TrackDialog.jsx';
export { default as SubtitleDiagnostics } from './tracks/SubtitleDiagnostics.jsx';
export { clearSubLogs, logSub } from './tracks/subtitleLog.js';
export { default as SkipIntro } from './details/SkipIntro.jsx';
export { default as SkipIntroButton } from './details/SkipIntroButton.jsx';
export { useSkipIntro } from './details/useSkipIntro.js';
export { fetchIntroSegment, resolveIntroLookupIds } from './details/introLookup.js';
export { default as PlaybackHeader } from './details/PlaybackHeader.jsx';
export { default as PlaybackDetailsOverlay } from './details/PlaybackDetailsOverlay.jsx';
