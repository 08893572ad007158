import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useEscapeKey } from '../../../kit/useEscapeKey.js';
import { MetadataBadge } from '../../../player/index.js';
import { splitTeamName } from '../../links/names.js';
import TeamBadge from './TeamBadge.jsx';
import { roleLabel } from './TeamLinkList.jsx';
import { categoryLabelOf, channelLabel } from './model.js';

const SEARCH_LIMIT = 40;
const SEARCH_DELAY_MS = 200;
const FOCUS_DELAY_MS = 50;

const scoreClass = (score) => (score >= 0.85 ? 'high' : 'medium');

/**
 * One team's channels: its links, the matches found for it and a free search.
 * `config` is the league's auto-link configuration; `channelSearch` the candidate searches.
 */
export default function TeamChannelPicker({
  team, leagueKey, links, sourceNames, categoryNames, config, channelSearch,
  onSelectChannel, onUnlinkChannel, onSetPrimary, onUnlinkAll, onClose,
}) {
  const { t } = useTranslation('sports');
  const [query, setQuery] = useState('');
  const [suggested, setSuggested] = useState({ loading: true, list: [] });
  const [found, setFound] = useState({ text: '', loading: false, list: [] });
  const field = useRef(null);
  const { city, nickname } = splitTeamName(team.name);
  useEscapeKey(onClose, { first: true });

  useEffect(() => {
    const timer = setTimeout(() => field.current?.focus(), FOCUS_DELAY_MS);
    return () => clearTimeout(timer);
  }, []);

  useEffect(() => {
    let live = true;
    Promise.resolve().then(() => channelSearch.findChannelCandidates(team, config)).then(
      (list) => { if (live) setSuggested({ loading: false, list: list ?? [] }); },
      () => { if (live) setSuggested({ loading: false, list: [] }); },
    );
    return () => { live = false; };
  }, [team, config, channelSearch]);

  const text = query.trim();
  useEffect(() => {
    if (!text) return undefined;
    let live = true;
    setFound({ text, loading: true, list: [] });
    const timer = setTimeout(() => {
      Promise.resolve().then(() => channelSearch.searchChannelsByText(text, SEARCH_LIMIT)).then(
        (list) => { if (live) setFound({ text, loading: false, list: list ?? [] }); },
        () => { if (live) setFound({ text, loading: false, list: [] }); },
      );
    }, SEARCH_DELAY_MS);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [text, channelSearch]);

  const linkedAt = (channel) => links.findIndex((link) => link.stream_id === String(channel.stream_id));

  function channelCard(channel, score) {
    const at = linkedAt(channel);
    const category = categoryLabelOf(channel, categoryNames);
    let action;
    if (at >= 0) action = <span className="tc-role">{roleLabel(t, at)}</span>;
    else {
      action = (
        <button type="button" className="tc-small-btn accent" onClick={() => onSelectChannel(team, channel, score ?? 1)}>
          {links.length === 0 ? t('teamChannels.linkChannel') : t('teamChannels.addBackup')}
        </button>
      );
    }
    return (
      <li key={channel.stream_id} className="tc-result">
        {channel.stream_icon ? <img className="tc-result-icon" src={channel.stream_icon} alt="" /> : <span className="tc-result-icon placeholder" aria-hidden="true">📺</span>}
        <span className="tc-result-text">
          <span className="tc-result-name">{channelLabel(channel)}</span>
          <span className="tc-result-meta">
            <MetadataBadge streamId={String(channel.stream_id)} place="sports" />
            {channel.source_id && <span>{sourceNames.get(String(channel.source_id)) ?? ''}</span>}
            {category && <span>{category}</span>}
            {channel.num !== undefined && channel.num !== null && channel.num !== '' && <span>{`${t('teamChannels.channelNumber')}${channel.num}`}</span>}
          </span>
        </span>
        {score !== undefined && (
          <span className={`tc-score ${scoreClass(score)}`}>{t('teamChannels.percentMatch', { percent: Math.round(score * 100) })}</span>
        )}
        {action}
      </li>
    );
  }

  const backups = links.length - 1;
  return (
    <div className="modal-backdrop tc-layer" role="presentation">
      <div className="modal tc-picker" role="dialog" aria-modal="true" aria-label={team.name}>
        <header className="tc-picker-head">
          <TeamBadge name={team.name} logo={team.logo} size="large" />
          <div className="tc-picker-title">
            {city && <span className="tc-city">{city}</span>}
            <strong className="tc-nickname">{nickname}</strong>
            <span className="tc-muted">{leagueKey.toUpperCase()}</span>
            {links.length > 0 && (
              <span className="tc-muted">
                {links.length === 1 ? t('teamChannels.oneLinked') : t('teamChannels.manyLinked', { count: links.length, backups })}
              </span>
            )}
          </div>
          <button type="button" className="tc-icon-btn" aria-label={t('teamChannels.close')} onClick={onClose}>✕</button>
        </header>
        <input
          ref={field}
          type="search"
          className="tc-field wide"
          value={query}
          placeholder={t('teamChannels.pickerSearch')}
          onChange={(event) => setQuery(event.target.value)}
        />
        <div className="tc-picker-body">
          {!text && (
            <>
              {links.length > 0 && (
                <section>
                  <h4 className="tc-section-title">{t('teamChannels.currentChannels', { count: links.length })}</h4>
                  <ul className="tc-results">
                    {links.map((link, index) => (
                      <li key={link.stream_id} className="tc-result">
                        <span className={`tc-role${index === 0 ? ' primary' : ''}`}>{roleLabel(t, index)}</span>
                        <span className="tc-result-text">
                          <span className="tc-result-name">{link.channel_name || link.stream_id}</span>
                          <span className="tc-result-meta">
                            <MetadataBadge streamId={link.stream_id} place="sports" />
                            {link.source_id && <span>{sourceNames.get(String(link.source_id)) ?? ''}</span>}
                          </span>
                        </span>
                        {index > 0 && <button type="button" className="tc-small-btn" onClick={() => onSetPrimary(link)}>{t('teamChannels.setPrimary')}</button>}
                        <button type="button" className="tc-small-btn danger" onClick={() => onUnlinkChannel(link)}>{t('teamChannels.removeChannel')}</button>
                      </li>
                    ))}
                  </ul>
                </section>
              )}
              <section>
                <h4 className="tc-section-title">{t('teamChannels.suggestedChannels')}</h4>
                {suggested.loading && <p className="tc-note">{t('teamChannels.loadingMatches')}</p>}
                {!suggested.loading && suggested.list.length === 0 && <p className="tc-note">{t('teamChannels.noMatches')}</p>}
                <ul className="tc-results">
                  {suggested.list.map((candidate) => (
                    channelCard(candidate.channel, candidate.score)
                  ))}
                </ul>
              </section>
            </>
          )}
          {text && (
            <section>
              <h4 className="tc-section-title">{t('teamChannels.allChannels', { count: found.text === text ? found.list.length : 0 })}</h4>
              {(found.loading || found.text !== text) && <p className="tc-note">{t('teamChannels.searchingChannels')}</p>}
              {!found.loading && found.text === text && found.list.length === 0 && (
                <div className="tc-note">
                  <p>{t('teamChannels.noChannelsFound')}</p>
                  <p>{t('teamChannels.noChannelsHint')}</p>
                </div>
              )}
              <ul className="tc-results">
                {found.text === text && found.list.map((channel) => channelCard(channel))}
              </ul>
            </section>
          )}
        </div>
        <footer className="tc-foot">
          {links.length > 0 && (
            <button type="button" className="btn-secondary danger" onClick={() => { onUnlinkAll(team); onClose(); }}>{t('teamChannels.unlinkAll')}</button>
          )}
          <span className="tc-spacer" />
          <button type="button" className="btn-primary" onClick={onClose}>{t('teamChannels.done')}</button>
        </footer>
      </div>
    </div>
  );
}
