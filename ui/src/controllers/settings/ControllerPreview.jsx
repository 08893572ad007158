import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { onButtonObserved, onStickObserved } from '../pipeline.js';

export const LIGHT_MS = 300;
const STICK_TRAVEL = 12;
const STICK_ACTIVE = 0.12;
const SONY_HINTS = ['dualsense', 'dualshock', 'playstation', 'sony', '054c', 'ps4', 'ps5'];

/** The drawing for a stored layout: "auto" follows the first connected pad's name. */
export function previewLayoutFor(layout, devices) {
  if (layout === 'xbox' || layout === 'playstation') return layout;
  const name = String(devices?.[0]?.name ?? '').toLowerCase();
  return SONY_HINTS.some((hint) => name.includes(hint)) ? 'playstation' : 'xbox';
}

// The pads' own legends, as printed on them. Positions are the centres of the
// drawn parts in the drawing's 360 × 240 box.
const LAYOUTS = {
  xbox: {
    body: 'M78 52 Q180 34 282 52 Q338 62 346 142 Q352 214 306 222 Q276 226 250 186 L110 186 Q84 226 54 222 Q8 214 14 142 Q22 62 78 52 Z',
    legends: {
      left_trigger: 'LT', right_trigger: 'RT', left_bumper: 'LB', right_bumper: 'RB', guide: '✕',
      north: 'Y', east: 'B', south: 'A', west: 'X',
    },
    leftStick: [92, 104], dpad: [132, 160], rightStick: [228, 160], face: [270, 104],
    guide: [180, 72], select: [152, 104], start: [208, 104], touchpad: null,
  },
  playstation: {
    body: 'M70 58 L290 58 Q336 64 346 130 Q356 206 318 224 Q290 234 262 196 L98 196 Q70 234 42 224 Q4 206 14 130 Q24 64 70 58 Z',
    legends: {
      left_trigger: 'L2', right_trigger: 'R2', left_bumper: 'L1', right_bumper: 'R1', guide: 'P',
      north: '▲', east: '●', south: '✕', west: '■',
    },
    leftStick: [134, 160], dpad: [84, 108], rightStick: [226, 160], face: [276, 108],
    guide: [180, 158], select: [118, 72], start: [242, 72], touchpad: [180, 94],
  },
};

const FACE_OFFSETS = { north: [0, -22], east: [22, 0], south: [0, 22], west: [-22, 0] };
const DPAD_WINGS = {
  dpad_up: 'M-7 -25 h14 v17 l-7 7 l-7 -7 Z',
  dpad_down: 'M-7 25 h14 v-17 l-7 -7 l-7 7 Z',
  dpad_left: 'M-25 -7 v14 h17 l7 -7 l-7 -7 Z',
  dpad_right: 'M25 -7 v14 h-17 l-7 -7 l7 -7 Z',
};

const clampUnit = (value) => Math.max(-1, Math.min(1, Number(value) || 0));

/** Which actions are lit now: each observed press for 300 ms, a newer press of it restarting the time. */
function useLights() {
  const [lit, setLit] = useState(() => new Set());
  const timers = useRef(new Map());
  useEffect(() => {
    const running = timers.current;
    const off = onButtonObserved(({ action }) => {
      if (!action) return;
      clearTimeout(running.get(action));
      setLit((now) => (now.has(action) ? now : new Set(now).add(action)));
      running.set(action, setTimeout(() => {
        running.delete(action);
        setLit((now) => {
          const next = new Set(now);
          next.delete(action);
          return next;
        });
      }, LIGHT_MS));
    });
    return () => {
      off();
      running.forEach((timer) => clearTimeout(timer));
      running.clear();
    };
  }, []);
  return lit;
}

function useSticks() {
  const [sticks, setSticks] = useState({ left: [0, 0], right: [0, 0] });
  useEffect(() => onStickObserved(({ stick, x, y }) => {
    const side = stick === 'left' ? 'left' : 'right';
    setSticks((now) => ({ ...now, [side]: [clampUnit(x), clampUnit(y)] }));
  }), []);
  return sticks;
}

function Stick({ name, at, offset, clicked }) {
  const [x, y] = offset;
  const active = Math.abs(x) > STICK_ACTIVE || Math.abs(y) > STICK_ACTIVE;
  const className = `pad-stick${active ? ' is-active' : ''}${clicked ? ' is-lit' : ''}`;
  return (
    <g className={className} data-button={name} transform={`translate(${at[0]} ${at[1]})`}>
      <circle className="pad-stick-well" r="24" />
      <circle
        className="pad-stick-head"
        r="15"
        style={{ transform: `translate(${x * STICK_TRAVEL}px, ${y * STICK_TRAVEL}px)` }}
      />
    </g>
  );
}

/**
 * The live drawing of a controller: every observed press lights its part, the
 * sticks follow their observed position, and `highlight` stays lit.
 */
export default function ControllerPreview({ devices = [], layout = 'xbox', onLayoutChange, highlight = null }) {
  const { t } = useTranslation('settings');
  const lit = useLights();
  const sticks = useSticks();
  const shown = previewLayoutFor(layout, devices);
  const drawing = LAYOUTS[shown];
  const isLit = (name) => lit.has(name) || highlight === name;
  const part = (name, extra = '') => `pad-part${extra}${isLit(name) ? ' is-lit' : ''}`;
  const legend = drawing.legends;

  return (
    <div className="controller-preview" data-layout={shown}>
      {onLayoutChange && (
        <div className="controller-preview-layouts" role="group" aria-label={t('controllers.preview.layoutLabel')}>
          {['xbox', 'playstation'].map((name) => (
            <button
              key={name}
              type="button"
              className={`controllers-pill${shown === name ? ' is-active' : ''}`}
              aria-pressed={shown === name}
              onClick={() => onLayoutChange(name)}
            >
              {t(`controllers.preview.${name}`)}
            </button>
          ))}
        </div>
      )}
      <svg className="controller-preview-drawing" viewBox="0 0 360 240" role="img" aria-label={t('controllers.preview.label')}>
        {[['left_trigger', 60], ['right_trigger', 240]].map(([name, x]) => (
          <g key={name} className={part(name)} data-button={name}>
            <rect x={x} y="4" width="60" height="22" rx="9" />
            <text x={x + 30} y="19">{legend[name]}</text>
          </g>
        ))}
        {[['left_bumper', 56], ['right_bumper', 236]].map(([name, x]) => (
          <g key={name} className={part(name)} data-button={name}>
            <rect x={x} y="30" width="68" height="16" rx="7" />
            <text x={x + 34} y="42">{legend[name]}</text>
          </g>
        ))}
        <path className="pad-body" d={drawing.body} />
        {drawing.touchpad && (
          <g className={part('touchpad')} data-button="touchpad">
            <rect x={drawing.touchpad[0] - 46} y={drawing.touchpad[1] - 26} width="92" height="52" rx="8" />
          </g>
        )}
        <g className={part('guide', ' pad-round')} data-button="guide">
          <circle cx={drawing.guide[0]} cy={drawing.guide[1]} r="12" />
          <text x={drawing.guide[0]} y={drawing.guide[1] + 4}>{legend.guide}</text>
        </g>
        {['select', 'start'].map((name) => (
          <g key={name} className={part(name, ' pad-round')} data-button={name}>
            <rect x={drawing[name][0] - 9} y={drawing[name][1] - 5} width="18" height="10" rx="5" />
          </g>
        ))}
        <g transform={`translate(${drawing.dpad[0]} ${drawing.dpad[1]})`}>
          {Object.entries(DPAD_WINGS).map(([name, d]) => (
            <path key={name} className={part(name)} data-button={name} d={d} />
          ))}
        </g>
        <g transform={`translate(${drawing.face[0]} ${drawing.face[1]})`}>
          {Object.entries(FACE_OFFSETS).map(([name, [dx, dy]]) => (
            <g key={name} className={part(name, ' pad-round')} data-button={name}>
              <circle cx={dx} cy={dy} r="11" />
              <text x={dx} y={dy + 4}>{legend[name]}</text>
            </g>
          ))}
        </g>
        <Stick name="left_stick" at={drawing.leftStick} offset={sticks.left} clicked={isLit('left_stick_click')} />
        <Stick name="right_stick" at={drawing.rightStick} offset={sticks.right} clicked={isLit('right_stick_click')} />
      </svg>
    </div>
  );
}
