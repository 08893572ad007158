import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { stripTags } from './text.js';
import { invoke } from '../shell/core.js';
import { useEscapeKey } from '../kit/useEscapeKey.js';
import Icon from '../kit/icons.jsx';
import { useEpgClockFormat } from '../uiState/uiStore.js';
import { dateOfKey, episodeCode, episodeTime } from './format.js';

/** One calendar episode's details as TVmaze has them, with a way to its channel. */
export default function EpisodeDialog({ episode, onPlayChannel, onClose }) {
  const { t, i18n } = useTranslation('tvShows');
  const clockFormat = useEpgClockFormat();
  const [state, setState] = useState({ status: 'loading', details: null });
  const [stillFailed, setStillFailed] = useState(false);
  useEscapeKey(onClose, { first: true });

  useEffect(() => {
    let live = true;
    invoke('get_episode_details', { tvmazeEpisodeId: episode.tvmaze_episode_id })
      .then((details) => { if (live) setState({ status: 'ready', details }); })
      .catch(() => { if (live) setState({ status: 'failed', details: null }); });
    return () => { live = false; };
  }, [episode.tvmaze_episode_id]);

  const details = state.details;
  const airDate = typeof details?.airdate === 'string' && details.airdate
    ? dateOfKey(details.airdate.slice(0, 10)).toLocaleDateString(i18n.language, { weekday: 'long', day: 'numeric', month: 'long', year: 'numeric' })
    : null;
  const time = details ? episodeTime(details, clockFormat, i18n.language) : null;
  const summary = stripTags(details?.summary);
  const showName = details?._embedded?.show?.name;

  return (
    <div className="modal-backdrop tvcp-backdrop" role="presentation" onMouseDown={onClose}>
      <div className="tvcp-dialog tvcp-episode-dialog" role="dialog" aria-modal="true" aria-label={episode.show_name} onMouseDown={(event) => event.stopPropagation()}>
        <button type="button" className="tvcp-dialog-close" aria-label={t('calendarPage.close')} title={t('calendarPage.close')} onClick={onClose}>
          <Icon name="close" />
        </button>
        {state.status === 'loading' && (
          <div className="tvcp-state"><span className="spinner" aria-hidden="true" />{t('calendarPage.loadingEpisodeDetails')}</div>
        )}
        {state.status === 'failed' && <div className="tvcp-state is-error">{t('calendarPage.failedLoadEpisodeDetails')}</div>}
        {state.status === 'ready' && (
          <>
            {details?.image?.original && !stillFailed && (
              <img className="tvcp-episode-still" src={details.image.original} alt="" onError={() => setStillFailed(true)} />
            )}
            <div className="tvcp-episode-body">
              <h2>{details?.name ?? episode.episode_name ?? episode.show_name}</h2>
              <div className="tvcp-episode-facts">
                {details?.season != null && details?.number != null && <span className="tvcp-code">{episodeCode(details.season, details.number)}</span>}
                {airDate && <span>{airDate}</span>}
                {time && <span>{time}</span>}
                {details?.runtime ? <span>{t('calendarPage.minutes', { count: details.runtime })}</span> : null}
              </div>
              {summary && <p className="tvcp-summary">{summary}</p>}
              {showName && (
                <p className="tvcp-from"><span>{t('calendarPage.from')}</span> <strong>{showName}</strong></p>
              )}
              {episode.channel_name && (
                <button
                  type="button"
                  className="btn-primary tvcp-watch"
                  onClick={() => {
                    onPlayChannel?.(episode.channel_name);
                    onClose();
                  }}
                >
                  <Icon name="play" />
                  {t('calendarPage.watchOnChannel', { channel: episode.channel_name })}
                </button>
              )}
            </div>
          </>
        )}
      </div>
    </div>
  );
}
