import { useMemo } from 'react';
import SkipIntroButton from './SkipIntroButton.jsx';
import { useSkipIntro } from './useSkipIntro.js';

// An addon episode names its show by the meta id before the season and episode: "tt0903747:5:14".
function addonEpisodeRef(vodInfo) {
  if (vodInfo?.type !== 'series' || !(vodInfo.source_id === 'stremio' || vodInfo.source_id === 'nuvio')) return null;
  const [metaId, season, episode] = String(vodInfo.episodeId ?? vodInfo.stremioId ?? '').split(':');
  return { metaId: metaId || null, season: Number(vodInfo.seasonNum ?? season), episode: Number(vodInfo.episodeNum ?? episode) };
}

/** The skip-intro button of the on-demand item that plays. */
export default function SkipIntro({ vodInfo, playing, position, seek }) {
  const ref = useMemo(() => addonEpisodeRef(vodInfo), [vodInfo]);
  const { showButton, countdown, handleSkip } = useSkipIntro({ vodInfo, playing, position, stremioEpisodeRef: ref, ...(seek ? { seek } : {}) });
  return <SkipIntroButton visible={showButton} countdown={countdown} onSkip={handleSkip} />;
}
