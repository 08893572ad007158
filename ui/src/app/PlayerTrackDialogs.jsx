import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { SubtitleDiagnostics, TrackDialog, logSub } from '../player/index.js';
import { loadSubtitleServices } from '../subtitles/index.js';
import SubtitlePicker from '../subtitles/picker/SubtitlePicker.jsx';
import { mkdir, writeTextFile } from '../shell/fs.js';
import { appLocalDataDir } from '../shell/path.js';
import { open as openFileDialog } from '../shell/dialog.js';
import { lookupMovieIds } from './movieIds.js';

const FILES = {
  dataDir: appLocalDataDir,
  mkdir: (path) => mkdir(path, { recursive: true }),
  writeTextFile,
};

/**
 * The player's track dialogs: `dialog` is "audio", "subtitle" or null. An
 * on-demand item's subtitles open the subtitle picker, anything else the
 * track dialog; the picker opens the diagnostics window.
 */
export default function PlayerTrackDialogs({ dialog, onClose, channel, vodInfo, bridge }) {
  const { t } = useTranslation('player');
  const [services, setServices] = useState(null);
  const [diagnosticsOpen, setDiagnosticsOpen] = useState(false);
  const picker = dialog === 'subtitle' && Boolean(vodInfo);

  useEffect(() => {
    if (!picker || services) return;
    let live = true;
    loadSubtitleServices().then((loaded) => { if (live) setServices(loaded); }).catch(() => {});
    return () => { live = false; };
  }, [picker, services]);

  const pickFile = () => openFileDialog({
    title: t('picker.fileDialogTitle'),
    filters: [{ name: t('picker.fileFilter'), extensions: ['srt', 'vtt', 'sub', 'ass', 'ssa', 'txt'] }],
  });

  return (
    <>
      <TrackDialog open={Boolean(dialog) && !picker} type={dialog ?? 'audio'} channel={channel} bridge={bridge} onClose={onClose} />
      {picker && services && (
        <SubtitlePicker
          open
          onClose={onClose}
          vodTitle={vodInfo.title ?? ''}
          vodYear={vodInfo.year}
          seasonNum={vodInfo.seasonNum}
          episodeNum={vodInfo.episodeNum}
          tmdbId={vodInfo.tmdbId}
          imdbId={vodInfo.imdbId}
          vodSourceId={vodInfo.source_id}
          vodMediaId={vodInfo.mediaId}
          jellyfinSubtitleTracks={vodInfo.jellyfinSubtitleTracks ?? []}
          bridge={bridge}
          services={services}
          files={FILES}
          pickFile={pickFile}
          log={logSub}
          onOpenDiagnostics={() => setDiagnosticsOpen(true)}
          lookupMovieIds={lookupMovieIds}
        />
      )}
      <SubtitleDiagnostics open={diagnosticsOpen} bridge={bridge} onClose={() => setDiagnosticsOpen(false)} />
    </>
  );
}
