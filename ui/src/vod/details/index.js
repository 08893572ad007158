// The details part of the VOD feature: the movie and series views, their dialogs and hooks.
export { default as VodDetails, VodPerson, castPersonId, openCastMember } from './VodDetails.jsx';
export { default as MovieDetailsView } from './MovieDetailsView.jsx';
export { default as SeriesDetailsView } from './SeriesDetailsView.jsx';
export { default as AddToPlaylistDialog } from './AddToPlaylistDialog.jsx';
export { default as MetadataEditorDialog } from './MetadataEditorDialog.jsx';
export { default as SeasonDownloadDialog } from './SeasonDownloadDialog.jsx';
export { default as PersonView } from './PersonView.jsx';
export { useMediaInfo, useVodTrailer, useSeriesEpisodes, useVodMovie, useVodSeries, useEpisodeProgress } from './hooks.js';
export { mediaInfoFromProvider, probeRemoteFileSize, formatBitrate, formatFileSize } from './mediaInfo.js';
export { seasonDownloadPlan, seriesDownloadBase } from './episodes.js';
export { queueSeasonDownload } from './seasonDownload.js';
