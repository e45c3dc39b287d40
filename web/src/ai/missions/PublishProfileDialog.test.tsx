import { afterEach, describe, expect, it } from 'vitest';
import { cleanup, render, screen } from '@testing-library/react';
import { createTranslator } from '../../i18n/translate';
import { PublishProfileDialog } from './PublishProfileDialog';

afterEach(cleanup);

describe('the publish preview', () => {
  it("shows each competency's summary as the backend writes it, three of them and a line for the rest", () => {
    // Skill records as the profile preparation answers them.
    const skills = [1, 2, 3, 4].map((n) => ({
      name: `Skill ${n}`, summary: `What skill ${n} covers`, domainId: 'technology-development', problemTreated: '', whenToEngage: [],
      proof: n === 2 ? 'Seen in the sessions' : '',
    }));
    render(
      <PublishProfileDialog open address="a1b2c3d4e5f60718" onPublish={async () => ({ success: true, profile_url: '' })} onClose={() => {}}
        preview={{ source: 'my-profile.md', displayName: 'Ada', role: 'Architect', competencies: skills }} t={createTranslator('en')} />,
    );
    const rows = screen.getAllByTestId('publish-preview-competency');
    expect(rows.map((row) => row.textContent)).toEqual([
      'Skill 1What skill 1 covers', 'Skill 2What skill 2 covers Proof paragraph ready', 'Skill 3What skill 3 covers',
    ]);
    expect(screen.getByTestId('publish-preview-more').textContent).toBe('+1 more');
  });
});
