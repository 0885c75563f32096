import { describe, expect, it } from 'vitest';
import { REAL_DEADLINES, SERVICE_SILENCE_DEADLINE_MS, SESSION_READY_DEADLINE_MS, voiceDeadlines } from '../deadlines';

describe('voice link deadlines', () => {
  const cases: [string, string, string | null, { sessionReadyMs: number; serviceSilenceMs: number }][] = [
    ['local build, nothing stored', 'local', null, REAL_DEADLINES],
    [
      'local build, both shortened',
      'local',
      '{"sessionReadyMs":2000,"serviceSilenceMs":3000}',
      { sessionReadyMs: 2000, serviceSilenceMs: 3000 },
    ],
    [
      'local build, one shortened',
      'local',
      '{"serviceSilenceMs":3000}',
      { sessionReadyMs: SESSION_READY_DEADLINE_MS, serviceSilenceMs: 3000 },
    ],
    [
      'production build ignores the setting',
      'production',
      '{"sessionReadyMs":2000,"serviceSilenceMs":3000}',
      REAL_DEADLINES,
    ],
    ['any other build ignores it', 'staging', '{"sessionReadyMs":2000}', REAL_DEADLINES],
    [
      'longer than the real ones: kept real',
      'local',
      '{"sessionReadyMs":999999,"serviceSilenceMs":60001}',
      REAL_DEADLINES,
    ],
    ['too short to be a deadline: kept real', 'local', '{"sessionReadyMs":0,"serviceSilenceMs":-5}', REAL_DEADLINES],
    ['not integers: kept real', 'local', '{"sessionReadyMs":"2000","serviceSilenceMs":1500.5}', REAL_DEADLINES],
    ['not JSON: kept real', 'local', 'dos segundos', REAL_DEADLINES],
    ['JSON null: kept real', 'local', 'null', REAL_DEADLINES],
  ];
  it.each(cases)('%s', (_name, profile, stored, expected) => {
    expect(voiceDeadlines(profile, stored)).toEqual(expected);
  });

  it('the real deadlines are those of the service contract', () => {
    expect(REAL_DEADLINES).toEqual({ sessionReadyMs: 20_000, serviceSilenceMs: 60_000 });
    expect([SESSION_READY_DEADLINE_MS, SERVICE_SILENCE_DEADLINE_MS]).toEqual([20_000, 60_000]);
  });
});
