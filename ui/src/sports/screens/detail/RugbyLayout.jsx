import { useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Scoreboard, GameInfo } from './TeamSportLayout.jsx';
import { DetailTabs, HidingImage, Spinner, Unavailable } from './parts.jsx';

const TABS = [['timeline', 'Timeline'], ['lineups', 'Lineups'], ['info', 'Info']];

/** The mark of a match event, by the words of its type. */
export function matchEventMark(type) {
  const text = String(type ?? '').toLowerCase();
  if (text.includes('try')) return { kind: 'try', icon: '🏉' };
  if (text.includes('conversion')) return { kind: 'conversion', icon: '✓' };
  if (text.includes('penalty')) return { kind: 'penalty', icon: '🥅' };
  if (text.includes('drop')) return { kind: 'drop', icon: '↓' };
  if (text.includes('yellow')) return { kind: 'yellow', icon: '🟨' };
  if (text.includes('red')) return { kind: 'red', icon: '🟥' };
  if (text.includes('substitut')) return { kind: 'substitution', icon: '⇄' };
  return { kind: 'other', icon: '•' };
}

function Timeline({ event, summary }) {
  const { t } = useTranslation('sports');
  const items = summary?.matchEvents ?? [];
  if (items.length === 0) return <Unavailable text={t('hub.matchEventsUnavailable')} />;
  const homeId = String(event.homeTeam?.id ?? '');
  return (
    <ol className="sports-detail-timeline">
      {items.map((item) => {
        const side = item.teamId && item.teamId === homeId ? 'home' : 'away';
        const mark = matchEventMark(item.type);
        const team = event[`${side}Team`];
        return (
          <li key={item.id} className={`sports-detail-moment ${side} kind-${mark.kind}`}>
            <span className="sports-muted">{[item.clock, item.period].filter(Boolean).join(' · ')}</span>
            <span className="sports-detail-moment-icon" aria-hidden="true">{mark.icon}</span>
            <HidingImage className="sports-detail-logo small" src={team?.logo} />
            <span className="sports-detail-play-text">{item.text}</span>
            <span className="sports-detail-play-score">{item.awayScore}-{item.homeScore}</span>
          </li>
        );
      })}
    </ol>
  );
}

function Lineups({ event, summary }) {
  const { t } = useTranslation('sports');
  const sides = ['away', 'home'].map((key) => ({ key, team: summary?.[`${key}Team`] ?? event[`${key}Team`], groups: summary?.[`${key}Team`]?.playerStats ?? [] }));
  if (sides.every((side) => side.groups.length === 0)) return <Unavailable text={t('hub.lineupsUnavailable')} />;
  return (
    <div className="sports-detail-lineups">
      {sides.filter((side) => side.groups.length > 0).map((side) => (
        <section key={side.key} className="sports-detail-section">
          <h4 className="sports-detail-lineup-team"><HidingImage className="sports-detail-logo small" src={side.team?.logo} />{side.team?.name}</h4>
          {side.groups.map((group) => (
            <div key={group.name} className="sports-detail-lineup-group">
              <h5>{group.text}</h5>
              <ul>
                {group.athletes.map((athlete) => (
                  <li key={athlete.athleteId || athlete.name}><HidingImage className="sports-detail-headshot" src={athlete.headshot} />{athlete.name}</li>
                ))}
              </ul>
            </div>
          ))}
        </section>
      ))}
    </div>
  );
}

/** The details of a rugby game: scoreboard, timeline, lineups and information. */
export function RugbyLayout({ event, summary, loading, onChannelClick }) {
  const [tab, setTab] = useState('timeline');
  const contentRef = useRef(null);
  const select = (next) => {
    setTab(next);
    if (contentRef.current) contentRef.current.scrollTop = 0;
  };
  let body;
  if (loading) body = <Spinner />;
  else if (tab === 'timeline') body = <Timeline event={event} summary={summary} />;
  else if (tab === 'lineups') body = <Lineups event={event} summary={summary} />;
  else body = <GameInfo event={event} summary={summary} onChannelClick={onChannelClick} withBroadcast={false} />;
  return (
    <>
      <Scoreboard event={event} summary={summary} withLines={false} />
      <DetailTabs tabs={TABS} selected={tab} onSelect={select} />
      <div className="sports-detail-content" ref={contentRef}>{body}</div>
    </>
  );
}
