-- The roles of a shared Vestrel database on PostgreSQL.
--
-- Run once, as a superuser (or a role with CREATEROLE), connected to the laboratory's database:
--   psql -d lab -f docs/postgres-roles.sql
-- Then start Vestrel (or vestrel-cli verify --save) once as vestrel_owner, which creates or migrates
-- the schema, and run docs/postgres-station-grants.sql as vestrel_owner. Give the stations
-- vestrel_station; give each role its password through PGPASSWORD or ~/.pgpass, never in the address.

-- The records page's serial filter looks serial texts up in a trigram index of the extension
-- pg_trgm (part of PostgreSQL's packages); the owner's start makes the index. Installed here by the
-- superuser; without it the filter reads every record.
CREATE EXTENSION IF NOT EXISTS pg_trgm;

-- Owns the tables: creates and migrates the schema, and grants the stations their rights.
CREATE ROLE vestrel_owner LOGIN;
GRANT CREATE, USAGE ON SCHEMA public TO vestrel_owner;

-- What a verification station needs: read everything, add records, voids, standards and
-- certificates, correct a certificate no record uses yet and retire a standard. No UPDATE, DELETE or
-- TRUNCATE of records and voids; a certificate a record uses is kept by the database's own rules.
CREATE ROLE vestrel_station LOGIN;
-- Saving and issuing hold the chain's head row until their transaction ends; a station's
-- connection left idle inside a transaction (a program that hangs, a hand-typed BEGIN) would hold
-- every other station's saves. The server ends such a transaction after a minute.
ALTER ROLE vestrel_station SET idle_in_transaction_session_timeout = '60s';
