#!/usr/bin/perl
# Writes a MaxMind DB file with MaxMind::DB::Writer, a writer independent of
# kavrel's, for the tests of the MaxMind DB reading.
#
#   write_mmdb.pl SPEC.json OUTPUT.mmdb
#
# SPEC: {"ip_version": 4 or 6, "alias_ipv6_to_ipv4": 0 or 1, "flat": 0 or 1,
#        "networks": [["1.2.3.0/24", {data}], ...],
#        "languages": ["en", "ru"] (the metadata's; these where left out)}
# Data keys take the types of the GeoIP2 City layout, or with "flat" of the
# flat one, whose city is a string.
use strict;
use warnings;
use JSON::PP;
use MaxMind::DB::Writer::Tree;

my ($spec_path, $output) = @ARGV;
die "usage: write_mmdb.pl SPEC.json OUTPUT.mmdb\n" unless defined $output;
open my $spec_file, '<:raw', $spec_path or die "$spec_path: $!\n";
my $spec = JSON::PP->new->utf8->decode(do { local $/; <$spec_file> });

my %types = (
  city => 'map', country => 'map', federal_district => 'map',
  registered_country => 'map', continent => 'map', location => 'map',
  subdivisions => ['array', 'map'], names => 'map',
  iso_code => 'utf8_string', code => 'utf8_string',
  latitude => 'double', longitude => 'double', geoname_id => 'uint32',
  country_code => 'utf8_string', state1 => 'utf8_string',
  state2 => 'utf8_string',
);
$types{city} = 'utf8_string' if $spec->{flat};
my $tree = MaxMind::DB::Writer::Tree->new(
  ip_version => $spec->{ip_version},
  record_size => 28,
  database_type => 'Test-City',
  languages => $spec->{languages} // ['en', 'ru'],
  description => { en => 'A test database' },
  alias_ipv6_to_ipv4 => $spec->{alias_ipv6_to_ipv4} ? 1 : 0,
  remove_reserved_networks => 0,
  map_key_type_callback => sub {
    my $key = shift;
    return $types{$key} // 'utf8_string';
  },
);
for my $network (@{ $spec->{networks} }) {
  $tree->insert_network($network->[0], $network->[1]);
}
open my $out, '>:raw', $output or die "$output: $!\n";
$tree->write_tree($out);
close $out or die "$output: $!\n";
