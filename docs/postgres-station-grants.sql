-- The stations' rights on the tables of a shared Vestrel database. Run as vestrel_owner after the
-- schema was created or migrated (after each new program version that brings new tables):
--   psql -U vestrel_owner -d lab -f docs/postgres-station-grants.sql
-- A station reads everything; adds records, voids, issued documents and their supersessions,
-- standards, certificates, equipment and the station's sessions and readings; changes only what
-- may change (a standard retired or its grade, a certificate no record uses, equipment, a
-- laboratory's instrument profile, the state of a session). No UPDATE, DELETE or TRUNCATE of the
-- kept rows: records, voids, documents, supersessions, station readings and the row versions that
-- put the standards, certificates, equipment, profiles, sessions and readings in the chain (every
-- addition or change of those adds a version, in the same transaction). The laboratory's
-- settings, roster of signatories and measurement standard sets (laboratory_settings, signatories,
-- standard_sets, standard_set_members) are read by a station and changed by vestrel_owner only.
GRANT USAGE ON SCHEMA public TO vestrel_station;
GRANT SELECT ON ALL TABLES IN SCHEMA public TO vestrel_station;
GRANT INSERT ON records, voids, documents, supersessions, document_prints, standards, certificates,
  equipment, instrument_profiles, station_sessions, station_readings, row_versions TO vestrel_station;
GRANT UPDATE ON standards, certificates, equipment, instrument_profiles, station_sessions
  TO vestrel_station;
GRANT USAGE ON ALL SEQUENCES IN SCHEMA public TO vestrel_station;
-- The chain's head row: saving and issuing lock it and move it on, so for now a station may update
-- it (nothing else of it: it names the chain's last entry, and the audit checks it against the
-- chain). A later version saves through the owner's functions and takes this right back.
GRANT UPDATE ON chain_head TO vestrel_station;
